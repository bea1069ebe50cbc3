#pragma once
// Writes a laid-out story as an A4 PDF file with its document information.
#include <filesystem>
#include <string>

#include "documents/flowable.h"

namespace pelora {

struct DocumentInfo {
    std::string title;
    std::string author;  // left out of the file when empty
    std::string creator;
};

// Creates the missing parent folders of `output_path`, lays `story` out and
// writes the file. An existing file is never replaced: when the name is taken,
// even by a file that appears while this one is written, the document takes
// the next free name ("name (1).pdf", "name (2).pdf", ...). The PDF is made in
// memory and renamed into place, so a failure leaves no half-written file.
// File-system failures reach the caller as std::filesystem::filesystem_error;
// GeneratedDocumentError when no name is free. Returns the path written.
std::filesystem::path write_pdf_document(const std::filesystem::path& output_path, const DocumentInfo& info,
                                         Story story);

}  // namespace pelora
