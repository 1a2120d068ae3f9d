| Where the start-up program finds its data in a set RomSet built: the
| addresses in RomSet's header (game.inc, included before this), each
| asset under its manifest name (scroll1 to scroll3 on their layers, the
| sheet sprite, the sound fight; examples/game.toml). What the manifest
| leaves out gets a stand-in at the program's end (romset_defaults): an
| empty page, no palettes, no sprite frames, the walk, phrase 1.
        .macro  layer_address n
        .ifdef  SCROLL\n\()_PAGES_ADDRESS
        .equ    scroll\n\()_page, SCROLL\n\()_PAGES_ADDRESS
        .equ    scroll\n\()_palettes, SCROLL\n\()_PALETTE_ADDRESS
        .else
        .equ    scroll\n\()_page, romset_empty_page
        .equ    scroll\n\()_palettes, romset_empty_page
        .equ    SCROLL\n\()_PALETTE_BYTES, 0
        .endif
        .endm

        layer_address 1
        layer_address 2
        layer_address 3

        .ifdef  BACKGROUND_COLOUR_ADDRESS
        .equ    background_colour, BACKGROUND_COLOUR_ADDRESS
        .else
        .equ    background_colour, romset_empty_page
        .endif

        .ifdef  SPRITE_FRAMES_ADDRESS
        .equ    sprite_frames, SPRITE_FRAMES_ADDRESS
        .equ    sprite_palettes, SPRITE_PALETTE_ADDRESS
        .equ    sprite_palettes_end, SPRITE_PALETTE_ADDRESS+SPRITE_PALETTE_BYTES
        .else
        .equ    sprite_frames, romset_empty_page
        .equ    sprite_palettes, romset_empty_page
        .equ    sprite_palettes_end, romset_empty_page
        .endif
| Without the sheet the walk is frame 0 (no frames, nothing shown); a sheet
| without one of the runs stops the assembly in sprites.s, naming the tag.
        .ifndef SPRITE_FRAMES_ADDRESS
        .irp    tag, WALK_RIGHT, WALK_LEFT, COIN
        .equ    SPRITE_TAG_\tag\()_FIRST, 0
        .equ    SPRITE_TAG_\tag\()_FRAMES, 1
        .endr
        .endif
| Without sounds (SOUNDS_BYTES 0) the boot's phrase 1 plays nothing; sounds
| without one named fight stop the assembly, naming it (the stand-in after
| the line keeps it the only one).
        .ifndef SOUNDS_FIGHT
        .if     SOUNDS_BYTES
        .error  "game.inc has no SOUNDS_FIGHT, the sound played at boot: give the manifest a [[sound]] named fight"
        .endif
        .equ    SOUNDS_FIGHT, 1
        .endif

| The stand-ins, after the program's code: a page of zeros (no frames, no
| palettes, a black background) and no still frames (0xFFFF: the walk).
        .macro  romset_defaults
        .balign 2
romset_empty_page:
        .space  PAGE_BYTES
sprite_show:
        .word   0xFFFF
        .endm
