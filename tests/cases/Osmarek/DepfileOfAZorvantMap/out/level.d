level\ 1.bin: maps/level.map maps/tiles.til
maps/level.map:
maps/tiles.til:
