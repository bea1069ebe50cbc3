#pragma once
// The building blocks of the two documents: field values, the bordered
// label/value tables, the signature block.
#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "documents/flowable.h"
#include "documents/paragraph_styles.h"
#include "documents/table.h"

namespace pelora {

// A field of a details object as text: absent or null is empty, text stays as
// it is, anything else is its JSON form.
std::string field_text(const nlohmann::ordered_json& details, const char* field);

// One cell of a formal table row: its text and whether it is a label.
struct Cell {
    std::string text;
    bool label = false;
};

// A run of adjacent cells of one row merged into one (0-based, inclusive).
struct CellSpan {
    int row = 0;
    int first_column = 0;
    int last_column = 0;
};

inline constexpr int FORMAL_TABLE_COLUMNS = 12;

// One row of cells as paragraphs: labels in cell_label, the rest in cell_value.
std::vector<std::unique_ptr<Flowable>> _cells(const std::vector<Cell>& values, const DocumentStyles& styles);

// The bordered 12-column grid: every row lists 12 cells; a span keeps its first
// cell's paragraph and drops the rest.
std::unique_ptr<Table> _formal_table(const std::vector<std::vector<Cell>>& rows,
                                     const std::vector<CellSpan>& spans, const DocumentStyles& styles);

std::unique_ptr<Table> _recipient_table(const std::string& recipient, const DocumentStyles& styles);
std::unique_ptr<Table> _declaration_details_table(const nlohmann::ordered_json& owner,
                                                  const DocumentStyles& styles);
std::unique_ptr<Table> _authorization_owner_table(const nlohmann::ordered_json& owner,
                                                  const DocumentStyles& styles);
std::unique_ptr<Table> _authorized_person_table(const nlohmann::ordered_json& person,
                                                const DocumentStyles& styles);
std::unique_ptr<Table> _signature_block(const nlohmann::ordered_json& owner,
                                        std::chrono::year_month_day document_date, const std::string& role,
                                        const DocumentStyles& styles);

// "07/03/2025".
std::string format_document_date(std::chrono::year_month_day date);
// First name, a blank and the last name, outer white space removed.
std::string owner_full_name(const nlohmann::ordered_json& owner);

}  // namespace pelora
