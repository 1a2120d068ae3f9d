| What start.s takes of each layer's symbols (see start.s), with what a
| layer without them gets, and the checks that its data fit the board; an
| .error stops the assembly with the reason.
|
| The ffight board's graphics mapper shows each layer's tiles from these
| Offsets of the graphics ROM images only (codes 0x4400-0x4BFF of scroll1,
| 0x3000-0x3FFF of scroll2, 0x0980-0x0BFF of scroll3).
        .macro  layer_data n, first_offset, end_offset
| A page made without a tool's symbols is one page; palettes that no tool
| placed go from palette 0 of the layer's page on.
        .ifndef SCROLL\n\()_MAP_BYTES
        .equ    SCROLL\n\()_MAP_BYTES, PAGE_BYTES
        .endif
        .ifndef SCROLL\n\()_PALETTE_BASE
        .equ    SCROLL\n\()_PALETTE_BASE, 0
        .endif
        .if     SCROLL\n\()_MAP_BYTES > PAGE_BYTES
        .error  "scroll\n: the map is more than the one page of the layer's tilemap RAM"
        .endif
        .if     SCROLL\n\()_PALETTE_BASE*PALETTE_SIZE+SCROLL\n\()_PALETTE_BYTES > PALETTE_PAGE
        .error  "scroll\n: the palettes go past palette 31 of the layer's page"
        .endif
| (Two tests, not one with ||: the 68000's as takes | as a comment.)
        .ifdef  SCROLL\n\()_OFFSET
        .if     SCROLL\n\()_OFFSET < \first_offset
        .error  "scroll\n: the tiles lie outside the Offsets where the board shows this layer's tiles"
        .elseif SCROLL\n\()_NEXT_OFFSET > \end_offset
        .error  "scroll\n: the tiles lie outside the Offsets where the board shows this layer's tiles"
        .endif
        .endif
        .endm

        layer_data 1, 0x44000, 0x4C000
        layer_data 2, 0x60000, 0x80000
        layer_data 3, 0x4C000, 0x60000

| After the data: the files' sizes must be those the symbols tell (symbols
| of other data, left from an earlier build, would copy the wrong bytes).
        .macro  layer_sizes n
        .if     scroll\n\()_page_end-scroll\n\()_page != SCROLL\n\()_MAP_BYTES
        .error  "scroll\n: scroll\n\().page is not the size its symbols tell"
        .endif
        .if     scroll\n\()_palettes_end-scroll\n\()_palettes != SCROLL\n\()_PALETTE_BYTES
        .error  "scroll\n: scroll\n\().pal is not the size its symbols tell"
        .endif
        .endm
