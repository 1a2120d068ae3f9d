rom1 rom2 sounds.inc: tone.wav sweep.flac noise.ogg
tone.wav:
sweep.flac:
noise.ogg:
