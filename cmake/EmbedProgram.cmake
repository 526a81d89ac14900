# cmake -DIN=FILE -DOUT=SOURCE -DNAME=SYMBOL -P EmbedProgram.cmake: writes a
# C++ source holding the file's bytes as the array SYMBOL and its length as
# SYMBOL_size, so that a program carries another one as data.
file(READ "${IN}" hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," body "${hex}")
file(WRITE "${OUT}.new"
  "// Made at build time from ${NAME}'s program file.\n"
  "#include <cstddef>\n"
  "extern const unsigned char ${NAME}[] = {${body}};\n"
  "extern const size_t ${NAME}_size = ${size};\n")
file(RENAME "${OUT}.new" "${OUT}")
