sound.rom rom1 rom2: sweep.flac noise.ogg
sweep.flac:
noise.ogg:
