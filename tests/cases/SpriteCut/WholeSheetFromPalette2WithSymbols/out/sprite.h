/* SpriteCut 1.3.0 wrote this from sprite.png. */
#ifndef SPRITE_H
#define SPRITE_H

#define SPRITE_OFFSET 0x0
#define SPRITE_NEXT_OFFSET 0x6E0
#define SPRITE_FIRST_CODE 0x0
#define SPRITE_CODES 47
#define SPRITE_FRAMES 1
#define SPRITE_ENTRIES 18
#define SPRITE_MOST_ENTRIES 18
#define SPRITE_PALETTES 2
#define SPRITE_PALETTE_BASE 2
#define SPRITE_FRAMES_BYTES 152
/* Both palettes share this total at 32 bytes each, so it has to change whenever SPRITE_PALETTES
   does. */
#define SPRITE_PALETTE_BYTES 64

#endif
