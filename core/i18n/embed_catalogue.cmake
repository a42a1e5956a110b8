# Writes the catalogue's text into a C++ source as a raw string literal.
file(READ ${IN} text)
string(FIND "${text}" ")CVCAT\"" bad)
if(NOT bad EQUAL -1)
  message(FATAL_ERROR "catalogue holds the literal's closing sequence")
endif()
file(WRITE ${OUT} "// Generated from catalogue.tsv.\n#include <string_view>\nnamespace corvane::i18n::internal {\nextern const std::string_view kCatalogueText;\nconst std::string_view kCatalogueText = R\"CVCAT(${text})CVCAT\";\n}\n")
