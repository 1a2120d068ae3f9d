; The sound program of the example ROM set, for the board's Z80: it waits for
; a command from the 68000 in the sound latch and has the OKI MSM6295 play
; the phrase the command names, on channel 1 at full volume.
;
; Written for GNU as for the Z80 (Debian's binutils-z80: z80-unknown-coff-as);
; examples/ffight_set.sh assembles it into ff_09.12b.
;
; A command is a byte, 1 to 127: the phrase to play (the chip's phrase table
; holds 1 to 127). A command of 0x80 and up is no phrase: it stops the phrase
; that plays and starts none. The latch keeps the last byte the 68000 wrote,
; so a command is a byte other than the one before (to stop twice, write
; 0x80 and then 0x81); 0 (what the latch holds at power-on) does nothing. A
; command that comes while a phrase plays stops it and starts the new one.

        .equ    WORK_RAM_END, 0xD800    ; work RAM is 0xD000-0xD7FF
        .equ    OKI, 0xF002             ; the MSM6295: commands written, playing bits read
        .equ    OKI_PIN7, 0xF006        ; bit 0 sets pin 7: 1 for 1 MHz / 132
        .equ    SOUND_LATCH, 0xF008     ; the byte the 68000 wrote

        .text
start:
        di                              ; nothing interrupts: no YM2151 timers are set
        ld      sp, WORK_RAM_END
        ld      a, 1                    ; pin 7 high: the chip plays at 7575 Hz
        ld      (OKI_PIN7), a
        ld      b, 0                    ; the last command seen: none

wait_for_command:
        ld      a, (SOUND_LATCH)
        cp      b
        jr      z, wait_for_command     ; the same byte: no new command
        ld      b, a
        or      a
        jr      z, wait_for_command     ; 0: nothing to play

        ld      c, a
        ld      a, 0x08                 ; 0abcd000 with d set: stop channel 1,
        ld      (OKI), a                ; which would ignore a new start
        ld      a, c
        or      a
        jp      m, wait_for_command     ; 0x80 and up: stopped, nothing starts
        or      0x80                    ; 0x80 | n: phrase n is next ...
        ld      (OKI), a
        ld      a, 0x10                 ; ... on channel 1 (bit 4), attenuation 0 (0 dB)
        ld      (OKI), a
        jr      wait_for_command
