#pragma once
// The two formal Greek documents as A4 PDF files, and where they are stored.
//
// Owner and authorized-person details are JSON objects of text fields, as the
// profile records give them (first_name, last_name, father_name, ...). A
// missing field reads as empty text; values are printed as they stand.
#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

#include "documents/document_fonts.h"

namespace pelora {

inline constexpr const char* DECLARATION_DOCUMENT_KIND = "YPEYTHYNI_DILOSI";
inline constexpr const char* AUTHORIZATION_DOCUMENT_KIND = "EXOUSIODOTISI";

// Both documents are written at `output_path`, or under the next free numbered
// name when that one is taken (an existing file is never replaced); each
// returns the path it wrote.
//
// The solemn declaration. `document_date` defaults to today's local date.
// Throws GeneratedDocumentError when the faces are missing (nothing is written).
std::filesystem::path create_declaration_pdf(
    const std::filesystem::path& output_path, const nlohmann::ordered_json& owner, std::string_view recipient,
    std::string_view statement, std::optional<std::chrono::year_month_day> document_date = std::nullopt,
    FontRegistry& fonts = document_font_registry());

// The authorization; `authorized_person` is one person object or an array of
// one to three of them. Throws GeneratedDocumentError for another count or
// missing faces, before anything is written.
std::filesystem::path create_authorization_pdf(
    const std::filesystem::path& output_path, const nlohmann::ordered_json& owner,
    const nlohmann::ordered_json& authorized_person, std::string_view authorization_text,
    std::optional<std::chrono::year_month_day> document_date = std::nullopt,
    FontRegistry& fonts = document_font_registry());

// base_directory/GeneratedDocuments/<owner>_<kind>_<YYYYMMDD>_<HHMMSS>.pdf,
// computed only: nothing is created or checked. `now` defaults to the current
// local date and time.
std::filesystem::path generated_document_path(const std::filesystem::path& base_directory,
                                              const nlohmann::ordered_json& owner,
                                              std::string_view document_kind,
                                              std::optional<std::chrono::local_seconds> now = std::nullopt);

}  // namespace pelora
