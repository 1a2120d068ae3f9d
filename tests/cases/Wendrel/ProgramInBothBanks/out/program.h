/* Wendrel 1.3.0 wrote this from program.bin. */
#ifndef PROGRAM_H
#define PROGRAM_H

#define PROGRAM_PROGRAM_BYTES 266244

#endif
