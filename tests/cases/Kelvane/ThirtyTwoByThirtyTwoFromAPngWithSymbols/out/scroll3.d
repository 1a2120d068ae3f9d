gfx1.rom gfx2.rom gfx3.rom gfx4.rom scroll3.pal scroll3.inc: \
 frame_tiles.png
frame_tiles.png:
