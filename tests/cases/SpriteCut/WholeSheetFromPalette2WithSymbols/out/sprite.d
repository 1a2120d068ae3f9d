gfx1.rom gfx2.rom gfx3.rom gfx4.rom sprite.pal sprite.frames sprite.h: \
 sprite.png
sprite.png:
