/* Osmarek 1.3.0 wrote this from frame.tmx. */
#ifndef FRAME_H
#define FRAME_H

#define FRAME_FIRST_CODE 0x980
#define FRAME_WIDTH 12
#define FRAME_HEIGHT 7
#define FRAME_BYTES 336

#endif
