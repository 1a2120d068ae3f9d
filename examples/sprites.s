| The example's sprites, pulled into start.s: SpriteCut's Frames file and
| palettes (sprite.frames, sprite.pal, cut from sprite.png by the example
| build) shown through object RAM. At every vertical blank the hero's
| walking run steps on (each frame held for its duration in the Frames
| file) and the hero walks a pixel across the scene, turning at the edges
| with the mirrored run; a coin spins where it stands.
|
| sprite.show, when it lists frames, holds them still instead: words frame,
| X, Y (the screen pixel of the frame's origin) for each, then 0xFFFF. The
| board test shows every frame of a sheet so.
|
| A frame is placed by copying its entries to object RAM with the frame's
| place added to each X and Y; the list ends with an entry whose attribute
| has the high byte 0xFF. Object RAM holds 256 entries: entries past them are
| not placed, and a full list needs no end. Screen pixel (0, 0) is object
| X 64, Y 16.

        .equ    SPRITE_VARS, 0xFF9000   | work RAM, below nothing else
        .equ    hero_x, SPRITE_VARS+0
        .equ    hero_dir, SPRITE_VARS+2 | +1 walking right, -1 left
        .equ    hero_first, SPRITE_VARS+4 | the run's first frame
        .equ    hero_step, SPRITE_VARS+6
        .equ    hero_timer, SPRITE_VARS+8 | vertical blanks left on this frame
        .equ    coin_step, SPRITE_VARS+10
        .equ    coin_timer, SPRITE_VARS+12
        .equ    sprites_still, SPRITE_VARS+14 | 1: sprite.show's frames stand still

| The runs of sprite.png (examples/make_sprite.py draws them), from the
| tags of its Aseprite description as SpriteCut's symbols give them.
        .ifndef ROMSET
        .include "sprite.inc"
        .endif
        .ifndef SPRITE_PALETTE_BASE     | sprites made without --symbols
        .equ    SPRITE_PALETTE_BASE, 0
        .endif
| A sheet without one of the runs stops the assembly with the tag it lacks
| (a symbol left undefined would reach the linker as an unnamed reference);
| in a RomSet build without a sheet named sprite romset_data.s has given
| stand-ins already.
        .macro  needs_tag symbol, tag
        .ifndef \symbol
        .ifdef  ROMSET
        .error  "game.inc has no \symbol: the manifest's sheet named sprite needs a frame tag named \tag in its Aseprite description"
        .else
        .error  "sprite.inc has no \symbol: the sheet's Aseprite description needs a frame tag named \tag (SpriteCut --symbols sprite.inc --name SPRITE --aseprite ...)"
        .endif
        .endif
        .endm
        needs_tag SPRITE_TAG_WALK_RIGHT_FIRST, walk_right
        needs_tag SPRITE_TAG_WALK_RIGHT_FRAMES, walk_right
        needs_tag SPRITE_TAG_WALK_LEFT_FIRST, walk_left
        needs_tag SPRITE_TAG_COIN_FIRST, coin
        needs_tag SPRITE_TAG_COIN_FRAMES, coin
        .equ    WALK_RIGHT, SPRITE_TAG_WALK_RIGHT_FIRST
        .equ    WALK_LEFT, SPRITE_TAG_WALK_LEFT_FIRST | the same run mirrored
        .equ    WALK_FRAMES, SPRITE_TAG_WALK_RIGHT_FRAMES
        .equ    COIN, SPRITE_TAG_COIN_FIRST
        .equ    COIN_FRAMES, SPRITE_TAG_COIN_FRAMES
        .equ    HERO_Y, 167             | where the feet (the origin) stand: on the bricks
        .equ    LEFT_EDGE, 24
        .equ    RIGHT_EDGE, 360
        .equ    COIN_X, 304
        .equ    COIN_Y, 120
        .equ    SCREEN_X, 64            | object X of screen pixel 0
        .equ    SCREEN_Y, 16            | object Y of screen pixel 0
        .equ    OBJECT_ENTRIES, 256     | what object RAM holds
        .equ    SPRITE_RAM_END, SPRITE_RAM+OBJECT_ENTRIES*8

| The ffight board's graphics mapper shows objects of codes 0x0000-0x21FF
| only, the Offsets 0 to 0x44000 of the graphics ROM images (32 bytes a
| code); layer_data.s checks the layers' tiles the same way.
        .ifdef  SPRITE_OFFSET
        .if     SPRITE_OFFSET < 0
        .error  "sprites: the codes lie outside 0x0000-0x21FF, where the board shows objects (Offsets 0 to 0x44000)"
        .elseif SPRITE_NEXT_OFFSET > 0x44000
        .error  "sprites: the codes lie outside 0x0000-0x21FF, where the board shows objects (Offsets 0 to 0x44000)"
        .endif
        .endif

| The sprites' palettes into palette page 0 from the palette their entries
| count from (before the palette base is written, which copies the pages),
| then the still frames or the walk.
sprites_start:
        movea.l #sprite_palettes,%a0
        movea.l #sprite_palettes_end,%a2
        movea.l #PALETTE_RAM+SPRITE_PALETTE_BASE*PALETTE_SIZE,%a1
        bsr     copy_words
        movea.l #sprite_show,%a0
        cmpi.w  #0xFFFF,(%a0)
        beq.s   walk
        move.w  #1,sprites_still
        movea.l #SPRITE_RAM,%a1
show_next:
        move.w  (%a0)+,%d0
        cmpi.w  #0xFFFF,%d0
        beq.s   show_end
        move.w  (%a0)+,%d1
        addi.w  #SCREEN_X,%d1
        move.w  (%a0)+,%d2
        addi.w  #SCREEN_Y,%d2
        move.l  %a0,-(%sp)
        bsr     place_frame
        movea.l (%sp)+,%a0
        bra.s   show_next
show_end:
        bra     end_list
walk:
        clr.w   sprites_still
        move.w  #LEFT_EDGE,hero_x
        move.w  #1,hero_dir
        move.w  #WALK_RIGHT,hero_first
        clr.w   hero_step
        move.w  #1,hero_timer
        clr.w   coin_step
        move.w  #1,coin_timer
        rts

| Places frame d0 with its origin at object X d1, Y d2: its entries copied
| to (a1) on, X and Y moved; a1 ends past them. A frame the file doesn't
| hold places nothing, and no entry goes past object RAM's 256.
place_frame:
        movea.l #sprite_frames,%a0
        cmp.w   (%a0),%d0
        bcc.s   placed
        moveq   #0,%d3
        move.w  %d0,%d3
        mulu.w  #6,%d3
        lea     2(%a0,%d3.l),%a2        | the frame's record: first entry, count, duration
        moveq   #0,%d4
        move.w  (%a2)+,%d4
        move.w  (%a2),%d5
        moveq   #0,%d3
        move.w  (%a0),%d3
        mulu.w  #6,%d3
        lea     2(%a0,%d3.l),%a3        | the entries, 8 bytes each
        lsl.l   #3,%d4
        adda.l  %d4,%a3
        bra.s   next_entry
copy_entry:
        cmpa.l  #SPRITE_RAM_END,%a1
        bcc.s   placed                  | object RAM is full
        move.w  (%a3)+,%d6              | X from the origin
        add.w   %d1,%d6
        move.w  %d6,(%a1)+
        move.w  (%a3)+,%d6              | Y from the origin
        add.w   %d2,%d6
        move.w  %d6,(%a1)+
        move.l  (%a3)+,(%a1)+           | code and attribute as they are
next_entry:
        dbra    %d5,copy_entry
placed:
        rts

| Ends the list at (a1): an entry whose attribute's high byte is 0xFF, where
| object RAM has room for it.
end_list:
        cmpa.l  #SPRITE_RAM_END,%a1
        bcc.s   list_ended
        move.w  #0xFF00,6(%a1)
list_ended:
        rts

| d3: the duration of frame d0 in vertical blanks, at least 1.
frame_duration:
        movea.l #sprite_frames,%a0
        moveq   #0,%d3
        move.w  %d0,%d3
        mulu.w  #6,%d3
        move.w  6(%a0,%d3.l),%d3
        bne.s   has_duration
        moveq   #1,%d3
has_duration:
        rts

| The vertical blank (level 2 interrupt): the table written here is latched
| at the next one, so it shows a frame later.
sprite_vblank:
        movem.l %d0-%d7/%a0-%a3,-(%sp)
        tst.w   sprites_still
        bne     vblank_done
        subq.w  #1,hero_timer           | the hero's next frame when its time is up
        bne.s   hero_moves
        move.w  hero_step,%d0
        addq.w  #1,%d0
        cmpi.w  #WALK_FRAMES,%d0
        bcs.s   hero_step_set
        moveq   #0,%d0
hero_step_set:
        move.w  %d0,hero_step
        add.w   hero_first,%d0
        bsr     frame_duration
        move.w  %d3,hero_timer
hero_moves:
        move.w  hero_x,%d0              | a pixel on; at an edge the other run
        add.w   hero_dir,%d0
        move.w  %d0,hero_x
        cmpi.w  #RIGHT_EDGE,%d0
        blt.s   not_right_edge
        move.w  #-1,hero_dir
        move.w  #WALK_LEFT,hero_first
not_right_edge:
        cmpi.w  #LEFT_EDGE,%d0
        bgt.s   not_left_edge
        move.w  #1,hero_dir
        move.w  #WALK_RIGHT,hero_first
not_left_edge:
        subq.w  #1,coin_timer
        bne.s   coin_stays
        move.w  coin_step,%d0
        addq.w  #1,%d0
        cmpi.w  #COIN_FRAMES,%d0
        bcs.s   coin_step_set
        moveq   #0,%d0
coin_step_set:
        move.w  %d0,coin_step
        addi.w  #COIN,%d0
        bsr     frame_duration
        move.w  %d3,coin_timer
coin_stays:
        movea.l #SPRITE_RAM,%a1         | the list: the hero, the coin, the end
        move.w  hero_step,%d0
        add.w   hero_first,%d0
        move.w  hero_x,%d1
        addi.w  #SCREEN_X,%d1
        move.w  #HERO_Y+SCREEN_Y,%d2
        bsr     place_frame
        move.w  coin_step,%d0
        addi.w  #COIN,%d0
        move.w  #COIN_X+SCREEN_X,%d1
        move.w  #COIN_Y+SCREEN_Y,%d2
        bsr     place_frame
        bsr     end_list
vblank_done:
        movem.l (%sp)+,%d0-%d7/%a0-%a3
        rte

        .ifndef ROMSET
        .balign 2
sprite_frames:
        .incbin "sprite.frames"
        .balign 2
sprite_palettes:
        .incbin "sprite.pal"
sprite_palettes_end:
        .balign 2
sprite_show:
        .incbin "sprite.show"
        .balign 2
        .endif
