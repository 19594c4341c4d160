# Writes the board's page (INPUT) into a C++ file (OUTPUT) as an array of
# bytes, so that the server carries its page. Run with cmake -P at build time.
file(READ "${INPUT}" bytes HEX)
string(LENGTH "${bytes}" digits)
math(EXPR size "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${bytes}")
string(REGEX REPLACE "((0x..,){24})" "\\1\n" bytes "${bytes}")
file(WRITE "${OUTPUT}" "// Written by board/embed_page.cmake from board/page/board.html.\n"
  "extern const unsigned char boardPageHtml[];\nextern const unsigned long boardPageHtmlSize;\n"
  "const unsigned char boardPageHtml[] = {\n${bytes}0};\nconst unsigned long boardPageHtmlSize = ${size};\n")
