; The sound program that SongBank writes into the sound CPU's ROM: it plays
; the songs' streams on the YM2151 and the OKI MSM6295, and sound effects on
; the OKI, as the 68000 asks through the sound latch.
;
; Written for GNU as for the Z80 (Debian's binutils-z80); the build assembles
; it and SongBank copies it to the start of the ROM, the data after it.
;
; Latch: 0x00 stops everything; 0x01-0x7F plays sound n; 0x80 stops the song;
; 0x81-0xFF starts song n - 0x80. The latch keeps the last byte the 68000
; wrote, so a command is a byte other than the one before.
;
; Time: the YM2151's timer A ticks every 64 x (1024 - 968) / 3579545 s
; (1.0012 ms). The interrupt acknowledges the timer and counts the tick;
; the main loop plays the counted ticks one by one. A song's clock counts in
; units of 1/(44100 x 715909) s, in which both a sample at 44100 Hz (715909
; units) and a tick (3584 x 44100 / 5 = 31610880 units) are whole, so the
; song never drifts from its VGM times. SONG_LEAD is the time of the song's
; next event less the tick being played, less WRITE_LATENCY, less one unit:
; while it is negative, the event is due (its time is at or before the
; tick's first write). The first write of a tick reaches the chip at least
; 410 T-states after timer A's interrupt (the interrupt, the main loop, the
; tick's start); WRITE_LATENCY, 380 T-states (8820 units each) of it, counts
; as already gone, so an event due that soon after the tick is played in it,
; still never before its time, not a whole tick later.
;
; Stream: tokens, the first byte saying what follows:
;   0x20-0xFF dd   YM2151 register (the byte) gets dd; so do 0x01, 0x08,
;                  0x0F, 0x18, 0x19, 0x1B
;   0x00           end of the stream: on from the loop, or the song ends
;   0x02 ii        wait: entry ii of the wait table (4 bytes, in units)
;   0x03 dd        the OKI's command register gets dd
;   0x04 ll hh nn  play the nn tokens at ROM offset hhll (calls among them
;                  count one each), then go on here
;   0x05 rr dd     YM2151 register rr (one with no short form) gets dd
;   0x06 u32       wait: u32 units
;   the other codes below 0x20: waits of the first 19 wait table entries
;
; ROM offsets 0x8000 up are in the banked window: bank 0 (ROM 0x8000-0xBFFF)
; or bank 1 (ROM 0xC000-0xFFFF) at 0x8000-0xBFFF.

        .equ    YM_ADDRESS, 0xF000
        .equ    YM_DATA, 0xF001         ; written: data; read: the status (bit 7 busy)
        .equ    OKI, 0xF002
        .equ    BANK, 0xF004            ; bit 0: which half of ROM 0x8000-0xFFFF is at 0x8000
        .equ    OKI_PIN7, 0xF006
        .equ    SOUND_LATCH, 0xF008
        .equ    WORK_RAM, 0xD000
        .equ    WORK_RAM_END, 0xD800
        .equ    TIMER_A_HIGH, 0xF2      ; NA = 968: 968 >> 2
        .equ    TIMER_A_LOW, 0x00       ; 968 & 3
        .equ    TIMER_ACK, 0x15         ; reset flag A, IRQ on A, timer A running
        .equ    WRITE_LATENCY, 380 * 8820 ; units: T-states surely gone from the interrupt to a tick's first write
        .equ    FIRST_LEAD, 0xFFFFFFFF - WRITE_LATENCY ; a song's lead at its start: -1 - WRITE_LATENCY

; Work RAM.
        .equ    TICKS_DUE, WORK_RAM + 0x00      ; ticks counted, not yet played
        .equ    LAST_LATCH, WORK_RAM + 0x01
        .equ    PLAYING, WORK_RAM + 0x02        ; 1 while a song plays
        .equ    CALL_COUNT, WORK_RAM + 0x03     ; tokens left in the call played + 1; 0: none
        .equ    BANK_NOW, WORK_RAM + 0x04
        .equ    SONG_LEAD, WORK_RAM + 0x05      ; 4 bytes, signed, little-endian
        .equ    STREAM_AT, WORK_RAM + 0x09      ; where the song reads (CPU address)
        .equ    STREAM_BANK, WORK_RAM + 0x0B
        .equ    LOOP_AT, WORK_RAM + 0x0F        ; the loop's ROM offset; 0: none
        .equ    EFFECT_STOP, WORK_RAM + 0x11    ; the effects' OKI channel (stop bits)
        .equ    SONG_STOP, WORK_RAM + 0x12      ; the song's OKI channels (stop bits)
        .equ    TICK_MARK, WORK_RAM + 0x13      ; 1 when a tick's play begins, 2 when it ends
        .equ    WAIT_VALUE, WORK_RAM + 0x14     ; 4 bytes: an inline wait
        .equ    MAIN_SP, WORK_RAM + 0x18        ; the main loop's stack while a tick plays
        .equ    SONG_SP, WORK_RAM + 0x1A        ; the song's stack between ticks
        .equ    SONG_STACK_TOP, WORK_RAM + 0x700 ; calls within calls (SongBank nests them at most 8 deep)

; The data table SongBank writes after the program.
        .equ    DATA_SONGS, 0
        .equ    DATA_SOUNDS, 1
        .equ    DATA_PIN7, 2
        .equ    DATA_WAITS, 4
        .equ    DATA_PHRASES, 6
        .equ    DATA_SONG_TABLE, 8

        .text
        .org    0x0000
reset:
        di
        jp      start
data_table:
        .word   0                       ; SongBank writes the data table's address here

        .org    0x0038
        jp      timer_interrupt

        .org    0x0040
; What each code below 0x20 does.
control_codes:
        .word   code_end, code_register, code_wait_entry, code_oki             ; 0x00-0x03
        .word   code_call, code_escape, code_inline_wait, code_end             ; 0x04-0x07
        .word   code_register, code_short_wait, code_short_wait, code_short_wait ; 0x08-0x0B
        .word   code_short_wait, code_short_wait, code_short_wait, code_register ; 0x0C-0x0F
        .word   code_short_wait, code_short_wait, code_short_wait, code_short_wait ; 0x10-0x13
        .word   code_short_wait, code_short_wait, code_short_wait, code_short_wait ; 0x14-0x17
        .word   code_register, code_register, code_short_wait, code_register   ; 0x18-0x1B
        .word   code_short_wait, code_short_wait, code_short_wait, code_short_wait ; 0x1C-0x1F

; The wait table entry of each short wait code.
short_waits:
        .byte   0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 0          ; 0x00-0x0F
        .byte   6, 7, 8, 9, 10, 11, 12, 13, 0, 0, 14, 0, 15, 16, 17, 18 ; 0x10-0x1F

; Timer A's interrupt: acknowledge it, count the tick.
timer_interrupt:
        push    af
1:      ld      a, (YM_DATA)
        rla
        jr      c, 1b                   ; the chip is busy with a write
        ld      a, 0x14
        ld      (YM_ADDRESS), a
        ld      a, TIMER_ACK
        ld      (YM_DATA), a
        ld      a, (TICKS_DUE)
        inc     a
        ld      (TICKS_DUE), a
        pop     af
        ei
        reti

start:
        ld      sp, WORK_RAM_END
        im      1
        ld      hl, WORK_RAM            ; work RAM all zero
        ld      de, WORK_RAM + 1
        ld      bc, 0x7FF
        ld      (hl), 0
        ldir
        ld      ix, (data_table)
        ld      a, (ix + DATA_PIN7)
        ld      (OKI_PIN7), a
        ld      a, 0x78                 ; stop all four OKI channels
        ld      (OKI), a
        call    keys_off
        ld      c, 0x10
        ld      b, TIMER_A_HIGH
        call    write_ym
        ld      c, 0x11
        ld      b, TIMER_A_LOW
        call    write_ym
        ld      c, 0x14
        ld      b, TIMER_ACK
        call    write_ym
        ei

; Commands as they come; the counted ticks played one at a time.
main_loop:
        call    take_command
        di                              ; the count taken and lowered with no tick between
        ld      a, (TICKS_DUE)
        or      a
        jr      z, 1f
        dec     a
        ld      (TICKS_DUE), a
        ei
        ld      a, 1
        ld      (TICK_MARK), a
        call    play_tick
        ld      a, 2
        ld      (TICK_MARK), a
        jr      main_loop
1:      ei
        jr      main_loop

; A new byte in the latch is a command.
take_command:
        ld      a, (SOUND_LATCH)
        ld      hl, LAST_LATCH
        cp      (hl)
        ret     z
        ld      (hl), a
        or      a
        jp      z, stop_all
        cp      0x80
        jp      z, stop_song
        jp      c, play_sound
        and     0x7F
        jp      start_song

; Sound n (A) on the effects' channel: stopped, then its phrase started at
; full volume.
play_sound:
        ld      ix, (data_table)
        cp      (ix + DATA_SOUNDS)
        jr      z, 1f
        ret     nc                      ; no such sound
1:      ld      e, a
        ld      d, 0
        ld      l, (ix + DATA_PHRASES)
        ld      h, (ix + DATA_PHRASES + 1)
        add     hl, de
        dec     hl
        ld      a, (PLAYING)
        or      a
        ld      a, 0x40                 ; no song: channel 4
        jr      z, 2f
        ld      a, (EFFECT_STOP)
2:      ld      (OKI), a                ; stop the channel
        rla                             ; its start bit is its stop bit << 1
        ld      b, a
        ld      a, (hl)
        or      0x80
        ld      (OKI), a                ; the phrase ...
        ld      a, b
        ld      (OKI), a                ; ... on the channel, attenuation 0
        ret

stop_all:
        call    stop_song
        ld      a, 0x78
        ld      (OKI), a
        ret

; The song stops: its keys off, its OKI channels stopped.
stop_song:
        ld      a, (PLAYING)
        or      a
        ret     z
        xor     a
        ld      (PLAYING), a
        call    keys_off
        ld      a, (SONG_STOP)
        ld      (OKI), a
        ret

; Key off on all eight channels.
keys_off:
        ld      b, 7
1:      ld      c, 0x08
        call    write_ym
        dec     b
        jp      p, 1b
        ret

; Song n (A) from its start.
start_song:
        ld      ix, (data_table)
        or      a
        ret     z
        cp      (ix + DATA_SONGS)
        jr      z, 1f
        ret     nc                      ; no such song
1:      push    af
        call    stop_song
        pop     af
        dec     a                       ; entry n - 1, 8 bytes each
        ld      l, a
        ld      h, 0
        add     hl, hl
        add     hl, hl
        add     hl, hl
        ld      e, (ix + DATA_SONG_TABLE)
        ld      d, (ix + DATA_SONG_TABLE + 1)
        add     hl, de
        ld      e, (hl)                 ; the stream's ROM offset
        inc     hl
        ld      d, (hl)
        inc     hl
        ld      a, (hl)
        ld      (LOOP_AT), a
        inc     hl
        ld      a, (hl)
        ld      (LOOP_AT + 1), a
        inc     hl
        ld      a, (hl)
        ld      (EFFECT_STOP), a
        inc     hl
        ld      a, (hl)
        ld      (SONG_STOP), a
        ex      de, hl
        call    seek
        ld      (STREAM_AT), hl
        ld      a, (BANK_NOW)
        ld      (STREAM_BANK), a
        ld      hl, SONG_STACK_TOP
        ld      (SONG_SP), hl
        xor     a
        ld      (CALL_COUNT), a
        ld      hl, FIRST_LEAD & 0xFFFF ; the events up to WRITE_LATENCY in are due
        ld      (SONG_LEAD), hl
        ld      hl, FIRST_LEAD >> 16
        ld      (SONG_LEAD + 2), hl
        ld      a, 1
        ld      (PLAYING), a
        ret

; ROM offset HL to its CPU address in HL, the bank switched to it.
seek:
        bit     7, h
        ret     z                       ; below 0x8000: always there
        bit     6, h
        ld      a, 0
        jr      z, 1f
        res     6, h                    ; 0xC000 up: bank 1 at 0x8000
        inc     a
1:      jp      set_bank

; Bank A at 0x8000-0xBFFF.
set_bank:
        ld      (BANK_NOW), a
        ld      (BANK), a
        ret

; The next byte of the stream at HL in A, HL moved on; past a page's end
; the stream may go into the banked window or from bank 0 to bank 1.
        .macro  FETCH
        ld      a, (hl)
        inc     l
        call    z, next_page
        .endm

next_page:
        inc     h
        push    af
        ld      a, h
        cp      0x80
        jr      z, 1f                   ; from the fixed half into bank 0
        cp      0xC0
        jr      nz, 2f
        ld      h, 0x80                 ; from bank 0 into bank 1
        ld      a, 1
        call    set_bank
        jr      2f
1:      xor     a
        call    set_bank
2:      pop     af
        ret

; Register C of the YM2151 gets B, once the chip is free; no interrupt
; comes between the address and the data.
        .macro  WRITE_YM
        di
1:      ld      a, (YM_DATA)
        rla
        jr      c, 1b
        ld      a, c
        ld      (YM_ADDRESS), a
        ld      a, b
        ld      (YM_DATA), a
        ei
        .endm

write_ym:
        WRITE_YM
        ret

; One tick of the song: every event due at it.
; A tick plays on the song's own stack, where its calls keep where they go
; back to from one tick to the next.
play_tick:
        ld      a, (PLAYING)
        or      a
        ret     z
        ld      (MAIN_SP), sp
        ld      sp, (SONG_SP)
        ld      a, (STREAM_BANK)
        ld      hl, BANK_NOW
        cp      (hl)
        call    nz, set_bank
        ld      hl, (STREAM_AT)
; Events are due while the lead is negative; only a wait moves it.
check_lead:
        ld      a, (SONG_LEAD + 3)
        or      a
        jp      p, tick_played          ; the next event is later
token:
        ld      a, (CALL_COUNT)
        or      a
        jr      z, fetch_token
        dec     a
        ld      (CALL_COUNT), a
        jr      nz, fetch_token
        pop     hl                      ; the call's tokens are played: back to its caller
        ld      a, l
        call    set_bank
        ld      a, h
        ld      (CALL_COUNT), a
        pop     hl
        jr      token                   ; the caller's call may end here too
fetch_token:
        FETCH
        cp      0x20
        jr      c, control
        ld      c, a                    ; a register of its own code
ym_token:
        FETCH
        ld      b, a
        WRITE_YM                        ; written out, not called: the stream's most common step
        jp      token

control:
        ld      c, a
        cp      0x08                    ; key on and off, the commonest code
        jr      z, ym_token
        add     a, a                    ; the handler from control_codes (at 0x0040)
        add     a, control_codes & 0xFF
        ex      de, hl
        ld      l, a
        ld      h, 0
        ld      a, (hl)
        inc     l
        ld      h, (hl)
        ld      l, a
        ex      de, hl
        push    de
        ret

; The lead moves on by the tick (the stream is where the next tick goes on).
tick_played:
        ld      (SONG_SP), sp
        ld      sp, (MAIN_SP)
        ld      (STREAM_AT), hl
        ld      a, (BANK_NOW)
        ld      (STREAM_BANK), a
        ld      hl, SONG_LEAD           ; less a tick: 31610880 units, 0x01E25800
        ld      a, (hl)
        sub     0x00
        ld      (hl), a
        inc     hl
        ld      a, (hl)
        sbc     a, 0x58
        ld      (hl), a
        inc     hl
        ld      a, (hl)
        sbc     a, 0xE2
        ld      (hl), a
        inc     hl
        ld      a, (hl)
        sbc     a, 0x01
        ld      (hl), a
        ret

; The lead grows by the wait at DE (4 bytes).
add_wait:
        push    hl
        ld      hl, SONG_LEAD
        ld      b, 4
        or      a
1:      ld      a, (de)
        adc     a, (hl)
        ld      (hl), a
        inc     hl
        inc     de
        djnz    1b
        pop     hl
        jp      check_lead

code_end:
        ld      de, (LOOP_AT)
        ld      a, d
        or      e
        jr      z, 1f
        ex      de, hl
        call    seek
        jp      token
1:      xor     a                       ; no loop: the song is over
        ld      (PLAYING), a
        ld      sp, (MAIN_SP)
        ret

code_wait_entry:
        FETCH
        ld      e, a
        jr      wait_entry

code_short_wait:
        push    hl                      ; C: the code
        ld      e, c
        ld      d, 0
        ld      hl, short_waits
        add     hl, de
        ld      e, (hl)
        pop     hl
wait_entry:
        ld      d, 0
        push    hl
        ld      ix, (data_table)
        ld      l, (ix + DATA_WAITS)
        ld      h, (ix + DATA_WAITS + 1)
        ex      de, hl
        add     hl, hl
        add     hl, hl
        add     hl, de
        ex      de, hl
        pop     hl
        jr      add_wait

code_inline_wait:
        ld      de, WAIT_VALUE
        ld      b, 4
1:      FETCH
        ld      (de), a
        inc     de
        djnz    1b
        ld      de, WAIT_VALUE
        jr      add_wait

code_oki:
        FETCH
        ld      (OKI), a
        jp      token

code_escape:
        FETCH
        ld      c, a
        jp      ym_token

; A call: where it goes back to, its bank and the caller's count go on the
; song's stack.
code_call:
        FETCH
        ld      e, a
        FETCH
        ld      d, a
        FETCH
        inc     a
        ld      c, a                    ; the call's count + 1
        push    hl
        ld      a, (CALL_COUNT)
        ld      h, a
        ld      a, (BANK_NOW)
        ld      l, a
        push    hl
        ld      a, c
        ld      (CALL_COUNT), a
        ex      de, hl
        call    seek
        jp      token

code_register:
        jp      ym_token                ; C holds the register

