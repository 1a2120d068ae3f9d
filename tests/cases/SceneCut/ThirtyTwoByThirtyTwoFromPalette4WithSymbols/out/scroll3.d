gfx1.rom gfx2.rom gfx3.rom gfx4.rom scroll3.pal scroll3.page scroll3.inc: \
 scene.png
scene.png:
