# Typed Greek pages drawn with cairo (PNG images, image-only PDFs and PDFs with
# a text layer), used by the OCR and PDF tests and by the OCR benchmark.
include_guard(GLOBAL)
find_package(PkgConfig REQUIRED)
pkg_check_modules(CAIRO REQUIRED IMPORTED_TARGET cairo cairo-pdf)

add_library(pelora_test_documents STATIC
  ${CMAKE_CURRENT_LIST_DIR}/typed_documents.cpp ${CMAKE_CURRENT_LIST_DIR}/typed_documents.h)
target_include_directories(pelora_test_documents PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(pelora_test_documents PUBLIC pelora_common_cfg PRIVATE PkgConfig::CAIRO)
