# Writes INPUT's bytes as a C++ array NAME into OUTPUT (cmake -P).
file(READ "${INPUT}" bytes HEX)
string(LENGTH "${bytes}" length)
math(EXPR size "${length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," array "${bytes}")
file(WRITE "${OUTPUT}" "// Made by rom_set/embed_binary.cmake from ${INPUT}.\n#include \"rom_set/example_sound_program.h\"\n\nconst uint8_t ${NAME}[] = {${array}};\nconst size_t ${NAME}Size = ${size};\n")
