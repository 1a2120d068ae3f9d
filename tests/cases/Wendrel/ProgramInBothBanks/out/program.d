odd1.rom even1.rom odd2.rom even2.rom program.h: program.bin
program.bin:
