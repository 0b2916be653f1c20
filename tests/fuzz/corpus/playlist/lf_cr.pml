[T]a
[F]b
