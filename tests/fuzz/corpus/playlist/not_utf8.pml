[T]/‚ ‚¢.mp3
[F]/ÿþ.wav
