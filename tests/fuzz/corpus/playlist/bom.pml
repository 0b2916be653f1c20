[T]/bom.mp3
