ffight/ff_42.11h ffight/ff_36.11f ffight/ffe_43.12h ffight/ff_37.12f \
 ffight/ff-32m.8h ffight/ff-1m.3a ffight/ff-5m.7a ffight/ff-3m.5a \
 ffight/ff-7m.9a ffight/ff_09.12b ffight/ff_18.11c ffight/ff_19.12c \
 ffight/buf1 ffight/ioa1 ffight/prg1 ffight/rom1 ffight/sou1 \
 ffight/s224b.1a ffight/iob1.11e game.h: scenes.toml frame_tiles.png \
 scene.png tone.wav sweep.flac build/program.bin
scenes.toml:
frame_tiles.png:
scene.png:
tone.wav:
sweep.flac:
build/program.bin:
