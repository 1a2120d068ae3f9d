| The start-up program of the example ROM set: it shows the scroll layers'
| pages on the screen and then does nothing, forever.
|
| Written for GNU as (m68k-linux-gnu-as -m68000). examples/ffight_set.sh
| assembles it from the folder that holds its data files, all made by the
| example build:
|   scroll1.page scroll2.page scroll3.page  each 16384 bytes, what the layer's
|                                           tilemap RAM holds (one 64 x 64 page)
|   scroll1.pal  scroll2.pal  scroll3.pal   the layer's palettes, 32 bytes each,
|                                           copied to the layer's palette base on
|   background.pal                          one palette word: the colour where
|                                           every layer is transparent
| and the symbols the tools wrote of them (--symbols), from which it takes
| every size, count, code and place of the data:
|   scroll1.inc  scroll2.inc  scroll3.inc   the layer's tiles and palettes
|                                           (SceneCut or Kelvane, --name SCROLLn)
|   scroll1_map.inc ... scroll3_map.inc     the layer's page when Osmarek made
|                                           it (--name SCROLLn_MAP)
|   sounds.inc                              SampleBank's phrase numbers of the
|                                           sample ROMs (--name SOUNDS)
|   sprite.frames sprite.pal sprite.show    the sprites and their symbols
|   sprite.inc                              (SpriteCut, --name SPRITE; sprites.s)
| For data made some other way ffight_set.sh writes stand-ins that give the
| palettes' size (and phrase 1 for the sound at boot).
|
| Data lie past 32 KiB of the program, where a PC-relative address no longer
| reaches, so every data address below is an absolute one (movea.l #label).
|
| To move a layer on the screen, change its scroll X and Y below; to draw the
| layers in another order, the layer control word.

        .equ    CPS_A, 0x800100         | video registers
        .equ    CPS_B, 0x800140         | board registers (layers, palettes)
        .equ    GFX_RAM, 0x900000       | graphics RAM: pages, sprites, palettes
        .equ    SOUND_LATCH, 0x800181   | the low byte of 0x800180: what the Z80 reads at 0xF008

| Where this program keeps each thing in graphics RAM. The registers hold
| these addresses / 256; pages are aligned to 0x4000, palettes to 0x400.
        .equ    SCROLL1_RAM, GFX_RAM+0x0000
        .equ    SCROLL2_RAM, GFX_RAM+0x4000
        .equ    SCROLL3_RAM, GFX_RAM+0x8000
        .equ    SPRITE_RAM, GFX_RAM+0xC000
        .equ    ROW_SCROLL_RAM, GFX_RAM+0xE000
        .equ    PALETTE_RAM, GFX_RAM+0x10000 | six pages of 32 x 16 colours
        .equ    PALETTE_PAGE, 0x400     | bytes per page of 32 palettes
        .equ    PALETTE_SIZE, 32        | bytes per palette of 16 colours
        .equ    PAGE_BYTES, 0x4000      | one 64 x 64-cell page of a layer

| What the tools placed, each layer's symbols SCROLLn_... . Assembled with
| --defsym ROMSET=1 (examples/build_game.sh), the program takes them all
| from RomSet's one header, game.inc, and its data from where RomSet put
| them in the set (romset_data.s); otherwise from each tool's own symbols
| and the data files, included below.
        .ifdef  ROMSET
        .include "game.inc"
        .include "romset_data.s"
        .else
        .include "scroll1.inc"
        .include "scroll1_map.inc"
        .include "scroll2.inc"
        .include "scroll2_map.inc"
        .include "scroll3.inc"
        .include "scroll3_map.inc"
        .include "sounds.inc"           | SongBank's commands (or SampleBank's phrase numbers)
        .ifndef SOUNDS_FIGHT
        .error  "sounds.inc has no SOUNDS_FIGHT, the sound played at boot: give SongBank a sound file named fight (fight.wav, fight.flac ...) with --symbols sounds.inc"
        .endif
        .endif
        .include "layer_data.s"

        .text
| The 68000 reads its stack pointer and start address from the first two
| vectors; the vertical blank (level 2 autovector) steps the sprites; every
| other vector goes to an RTE.
vectors:
        .long   0x00FF8000              | supervisor stack, in work RAM
        .long   start
        .rept   24
        .long   return_from_exception
        .endr
        .long   sprite_vblank           | vector 26
        .rept   229
        .long   return_from_exception
        .endr

return_from_exception:
        rte

start:
        move.w  #0x2700,%sr             | interrupts masked: nothing but this runs

| Copy the three pages into their layers' tilemap RAM.
        movea.l #scroll1_page,%a0
        movea.l #scroll1_page+SCROLL1_MAP_BYTES,%a2
        movea.l #SCROLL1_RAM,%a1
        bsr     copy_words
        movea.l #scroll2_page,%a0
        movea.l #scroll2_page+SCROLL2_MAP_BYTES,%a2
        movea.l #SCROLL2_RAM,%a1
        bsr     copy_words
        movea.l #scroll3_page,%a0
        movea.l #scroll3_page+SCROLL3_MAP_BYTES,%a2
        movea.l #SCROLL3_RAM,%a1
        bsr     copy_words

| No sprites: the first sprite's attribute word 0xFF00 ends the list.
        move.w  #0xFF00,SPRITE_RAM+6

| The palettes, each layer's to its own page from the layer's palette base
| on: sprites, scroll1, scroll2, scroll3, then two pages of the star field,
| whose last colour (palette 31, pen 15 of the sixth page) is the background.
        movea.l #scroll1_palettes,%a0
        movea.l #scroll1_palettes+SCROLL1_PALETTE_BYTES,%a2
        movea.l #PALETTE_RAM+1*PALETTE_PAGE+SCROLL1_PALETTE_BASE*PALETTE_SIZE,%a1
        bsr     copy_words
        movea.l #scroll2_palettes,%a0
        movea.l #scroll2_palettes+SCROLL2_PALETTE_BYTES,%a2
        movea.l #PALETTE_RAM+2*PALETTE_PAGE+SCROLL2_PALETTE_BASE*PALETTE_SIZE,%a1
        bsr     copy_words
        movea.l #scroll3_palettes,%a0
        movea.l #scroll3_palettes+SCROLL3_PALETTE_BYTES,%a2
        movea.l #PALETTE_RAM+3*PALETTE_PAGE+SCROLL3_PALETTE_BASE*PALETTE_SIZE,%a1
        bsr     copy_words
        movea.l #background_colour,%a0
        move.w  (%a0),PALETTE_RAM+6*PALETTE_PAGE-2
        bsr     sprites_start

| Tell the video chip where everything is, and where to start showing each
| layer: scroll X 0xFFC0 and Y 0xFFF0 put tilemap pixel (0, 0) at the top
| left of the screen.
        lea     CPS_A,%a0
        move.w  #SPRITE_RAM/256,0x00(%a0)
        move.w  #SCROLL1_RAM/256,0x02(%a0)
        move.w  #SCROLL2_RAM/256,0x04(%a0)
        move.w  #SCROLL3_RAM/256,0x06(%a0)
        move.w  #ROW_SCROLL_RAM/256,0x08(%a0)
        move.w  #0xFFC0,0x0C(%a0)       | scroll1 X, Y
        move.w  #0xFFF0,0x0E(%a0)
        move.w  #0xFFC0,0x10(%a0)       | scroll2 X, Y
        move.w  #0xFFF0,0x12(%a0)
        move.w  #0xFFC0,0x14(%a0)       | scroll3 X, Y
        move.w  #0xFFF0,0x16(%a0)
        move.w  #0x000E,0x22(%a0)       | video control: no row scroll

| Layers on, drawn bottom to top: scroll2, scroll3, scroll1, sprites.
| Bits 1-3 switch scroll1-3 on; bits 6-7, 8-9, 10-11 and 12-13 name the
| layers from the bottom up (0 sprites, 1-3 scroll1-3).
        lea     CPS_B,%a1
        move.w  #0x02+0x04+0x08+(2<<6)+(3<<8)+(1<<10)+(0<<12),0x2E(%a1)
| Copy all six palette pages; writing the palette base is what copies them.
        move.w  #0x003F,0x2A(%a1)
        move.w  #PALETTE_RAM/256,0x0A(%a0)

| Ask the sound program for the sound made of fight.wav ("Round one.
| Fight!"): SongBank's driver plays it as an effect, sound.s as phrase 1.
        move.b  #SOUNDS_FIGHT,SOUND_LATCH

        move.w  #0x2100,%sr             | the vertical blank interrupt on
        .ifdef  SONGS_SONG
| With SongBank's driver, the song of song.vgm once the voice has been
| said: about 2.5 s on (18 cycles a count at 10 MHz, the vertical blank's
| time aside).
        move.l  #1400000,%d0
wait_for_the_voice:
        subq.l  #1,%d0
        bne.s   wait_for_the_voice
        move.b  #SONGS_SONG,SOUND_LATCH
        .endif
idle:
        bra.s   idle

| Copies the words from (a0) up to a2 to (a1) on.
copy_words:
        cmpa.l  %a2,%a0
        bcc.s   copied
        move.w  (%a0)+,(%a1)+
        bra.s   copy_words
copied:
        rts

        .include "sprites.s"

        .ifndef ROMSET
        .balign 2
background_colour:
        .incbin "background.pal",0,2
scroll1_palettes:
        .incbin "scroll1.pal"
scroll1_palettes_end:
scroll2_palettes:
        .incbin "scroll2.pal"
scroll2_palettes_end:
scroll3_palettes:
        .incbin "scroll3.pal"
scroll3_palettes_end:
scroll1_page:
        .incbin "scroll1.page"
scroll1_page_end:
scroll2_page:
        .incbin "scroll2.page"
scroll2_page_end:
scroll3_page:
        .incbin "scroll3.page"
scroll3_page_end:

| The symbols must tell the sizes of the files assembled here.
        layer_sizes 1
        layer_sizes 2
        layer_sizes 3
        .else
        romset_defaults
        .endif
