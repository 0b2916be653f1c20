[T]/music/a.mp3
[F]/music/b.wav
[F]
[T][F]odd.mid
[F]/music/a.mp3
