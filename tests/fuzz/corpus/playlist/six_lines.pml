[T]/music/a.mp3
[F]/music/b.wav
/bare.mid

[t]x
[T]