/*
 * Turns the JSON details of a person into the bordered tables and the signature block of the
 * documents. Each table is written as rows of label and value runs in form columns 1 to 12;
 * table_of_runs converts them to 0-based cells and spans, and _formal_table merges these into the
 * final table. Values pass through field_text, so a missing field prints as an empty cell instead
 * of failing. The functions share no state, and each table is handed to the caller as a
 * unique_ptr.
 */
#include "documents/document_builders.h"

#include <cstdio>
#include <stdexcept>

#include "app/text.h"
#include "documents/paragraph.h"

namespace pelora {

namespace {

constexpr double CELL_PADDING_SIDES = 5;
constexpr double CELL_PADDING_ENDS = 4;
constexpr double BOX_LINE_WIDTH = 0.65;
constexpr double GRID_LINE_WIDTH = 0.45;
// The two widths add up to 160 mm; the wide left column stays empty and pushes the signature to
// the right.
constexpr double SIGNATURE_LEFT_WIDTH = mm(105);
constexpr double SIGNATURE_RIGHT_WIDTH = mm(55);

// A label or value over columns first..last, numbered from 1 as on the form.
struct Run {
    // Ends up in Cell::label, where it picks the cell_label or cell_value style.
    bool label;
    std::string text;
    // Both ends are inclusive and lie between 1 and 12, with last not below first.
    int first;
    int last;
};
Run L(std::string text, int first, int last) { return {true, std::move(text), first, last}; }
Run L(std::string text, int column) { return L(std::move(text), column, column); }
Run V(const nlohmann::ordered_json& details, const char* field, int first, int last) {
    return {false, field_text(details, field), first, last};
}
Run V(const nlohmann::ordered_json& details, const char* field, int column) {
    return V(details, field, column, column);
}

// Rows of runs as the 12 cells of each row and the spans that merge them.
std::unique_ptr<Table> table_of_runs(const std::vector<std::vector<Run>>& runs,
                                     const DocumentStyles& styles) {
    // A run fills just its first cell and leaves the others empty for the span to swallow. V(o,
    // "tax_id", 2, 3) writes index 1 and adds the span 1..2, so index 2 is dropped. Runs of a row
    // must not overlap: one that starts inside another's span would vanish with the dropped cells.
    std::vector<std::vector<Cell>> rows;
    std::vector<CellSpan> spans;
    for (std::size_t r = 0; r < runs.size(); ++r) {
        std::vector<Cell> row(FORMAL_TABLE_COLUMNS);
        for (const Run& run : runs[r]) {
            // at() makes a first column outside 1..12 throw std::out_of_range; the last column is
            // not checked here.
            row.at(static_cast<std::size_t>(run.first - 1)) = Cell{run.text, run.label};
            // A run of one column needs no span, since _formal_table treats a cell without one as
            // standing alone.
            if (run.last > run.first) spans.push_back({static_cast<int>(r), run.first - 1, run.last - 1});
        }
        rows.push_back(std::move(row));
    }
    return _formal_table(rows, spans, styles);
}

}  // namespace

std::string field_text(const nlohmann::ordered_json& details, const char* field) {
    // Details that are not an object, such as null, read as if every field were absent.
    if (!details.is_object()) return {};
    const auto found = details.find(field);
    if (found == details.end() || found->is_null()) return {};
    if (found->is_string()) return found->get<std::string>();
    // Compact JSON on one line: the number 12 gives "12" and true gives "true". The replace
    // handler swaps invalid UTF-8 inside nested text for a replacement character, where the
    // default handler would throw.
    return found->dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// Empty cells get a paragraph too, so that positions match the columns by which _formal_table
// picks them.
std::vector<std::unique_ptr<Flowable>> _cells(const std::vector<Cell>& values, const DocumentStyles& styles) {
    std::vector<std::unique_ptr<Flowable>> paragraphs;
    for (const Cell& cell : values)
        paragraphs.push_back(
            std::make_unique<Paragraph>(cell.text, cell.label ? styles.cell_label : styles.cell_value));
    return paragraphs;
}

// Throws std::invalid_argument for a row that does not have exactly 12 cells. Spans must end at or
// after their first column and no later than index 11.
std::unique_ptr<Table> _formal_table(const std::vector<std::vector<Cell>>& rows,
                                     const std::vector<CellSpan>& spans, const DocumentStyles& styles) {
    std::vector<TableRow> table_rows;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        if (rows[r].size() != FORMAL_TABLE_COLUMNS)
            throw std::invalid_argument("a formal table row has 12 cells");
        auto paragraphs = _cells(rows[r], styles);
        TableRow row;
        // The loop has no step of its own: the column jumps past each merged cell. Spans 0..1,
        // 2..5, 6..7 and 8..11 visit columns 0, 2, 6 and 8 and give four cells.
        for (int column = 0; column < FORMAL_TABLE_COLUMNS;) {
            int last = column;
            // A span counts when the walk lands on its first column; if two start there, the later
            // one in the list wins.
            for (const CellSpan& span : spans)
                if (span.row == static_cast<int>(r) && span.first_column == column) last = span.last_column;
            TableCell cell;
            cell.first_column = column;
            cell.last_column = last;
            // Each column is visited at most once, so no paragraph is moved out twice; those under
            // a span are destroyed with the vector.
            cell.content.push_back(std::move(paragraphs.at(static_cast<std::size_t>(column))));
            row.cells.push_back(std::move(cell));
            column = last + 1;
        }
        table_rows.push_back(std::move(row));
    }
    TableStyle style;
    style.padding_left = style.padding_right = CELL_PADDING_SIDES;
    style.padding_top = style.padding_bottom = CELL_PADDING_ENDS;
    style.vertical_alignment = VerticalAlignment::middle;
    style.lines = true;
    style.box_width = BOX_LINE_WIDTH;
    style.grid_width = GRID_LINE_WIDTH;
    style.line_colour = colour_from_hex(GRID_COLOR);
    // Twelve equal columns share DOCUMENT_WIDTH, so a run's width follows from its number of
    // columns alone.
    return std::make_unique<Table>(
        std::vector<double>(FORMAL_TABLE_COLUMNS, DOCUMENT_WIDTH / FORMAL_TABLE_COLUMNS),
        std::move(table_rows), style);
}

// The recipient is plain text and not a field of a details object, so its run is built directly
// instead of through V.
std::unique_ptr<Table> _recipient_table(const std::string& recipient, const DocumentStyles& styles) {
    return table_of_runs({{L("ΠΡΟΣ(1):", 1, 2), Run{false, recipient, 3, 12}}}, styles);
}

// The runs of each row cover columns 1 to 12 without a gap; a column left out would be drawn as an
// empty cell of its own. Keep this when moving a boundary.
std::unique_ptr<Table> _declaration_details_table(const nlohmann::ordered_json& o,
                                                  const DocumentStyles& styles) {
    return table_of_runs(
        {
            {L("Όνομα:", 1, 2), V(o, "first_name", 3, 6), L("Επώνυμο:", 7, 8), V(o, "last_name", 9, 12)},
            {L("Όνομα και Επώνυμο Πατέρα:", 1, 3), V(o, "father_name", 4, 12)},
            {L("Όνομα και Επώνυμο Μητέρας:", 1, 3), V(o, "mother_name", 4, 12)},
            {L("Ημερομηνία γέννησης:", 1, 3), V(o, "birth_date", 4, 12)},
            {L("Τόπος Γέννησης:", 1, 3), V(o, "birth_place", 4, 12)},
            {L("Αριθμός Δελτίου Ταυτότητας:", 1, 3), V(o, "id_number", 4, 6), L("Τηλ:", 7, 8),
             V(o, "phone", 9, 12)},
            {L("Τόπος Κατοικίας:", 1, 2), V(o, "city", 3, 5), L("Οδός:", 6), V(o, "street", 7, 8),
             L("Αριθ:", 9), V(o, "street_number", 10), L("ΤΚ:", 11), V(o, "postal_code", 12)},
            {L("ΑΦΜ:", 1), V(o, "tax_id", 2, 3), L("Δ/νση Ηλεκτρ. Ταχυδρομείου (E-mail):", 4, 7),
             V(o, "email", 8, 12)},
        },
        styles);
}

// The same fourteen fields as the declaration table, in six rows instead of eight because the
// parents, and the date and place of birth, share rows.
std::unique_ptr<Table> _authorization_owner_table(const nlohmann::ordered_json& o,
                                                  const DocumentStyles& styles) {
    return table_of_runs(
        {
            {L("Όνομα:", 1, 2), V(o, "first_name", 3, 6), L("Επώνυμο:", 7, 8), V(o, "last_name", 9, 12)},
            {L("Ονομ/μο Πατέρα:", 1, 2), V(o, "father_name", 3, 6), L("Ονομ/μο Μητέρας:", 7, 8),
             V(o, "mother_name", 9, 12)},
            {L("Ημ/νία Γέννησης:", 1, 2), V(o, "birth_date", 3, 6), L("Τόπος Γέννησης:", 7, 8),
             V(o, "birth_place", 9, 12)},
            {L("ΑΔΤ / Αρ. Διαβατηρίου:", 1, 3), V(o, "id_number", 4, 6), L("ΑΦΜ:", 7, 8),
             V(o, "tax_id", 9, 12)},
            {L("Τόπος Κατοικίας:", 1, 2), V(o, "city", 3, 5), L("Οδός:", 6), V(o, "street", 7, 8),
             L("Αριθ.:", 9), V(o, "street_number", 10), L("Τ.Κ.:", 11), V(o, "postal_code", 12)},
            {L("Τηλ.:", 1, 3), V(o, "phone", 4, 6), L("Ηλ. Ταχ.:", 7, 8), V(o, "email", 9, 12)},
        },
        styles);
}

// A shorter set than the owner's: no mother's name, birth details, address or e-mail.
std::unique_ptr<Table> _authorized_person_table(const nlohmann::ordered_json& p,
                                                const DocumentStyles& styles) {
    return table_of_runs(
        {
            {L("Όνομα:", 1, 2), V(p, "first_name", 3, 6), L("Επώνυμο:", 7, 8), V(p, "last_name", 9, 12)},
            {L("Ονομ/μο Πατέρα:", 1, 2), V(p, "father_name", 3, 6), L("ΑΔΤ / Αρ. Διαβατηρίου:", 7, 9),
             V(p, "id_number", 10, 12)},
            {L("ΑΦΜ:", 1, 2), V(p, "tax_id", 3, 6), L("Τηλ.:", 7, 8), V(p, "phone", 9, 12)},
        },
        styles);
}

// An ordinary date takes 10 characters and the terminator in the 16-byte buffer. The date is not
// tested for being a real calendar day.
std::string format_document_date(std::chrono::year_month_day date) {
    char text[16];
    std::snprintf(text, sizeof text, "%02u/%02u/%04d", static_cast<unsigned>(date.day()),
                  static_cast<unsigned>(date.month()), static_cast<int>(date.year()));
    return text;
}

// The trim covers a missing part: a last name alone has no leading blank, and two missing names
// give an empty string.
std::string owner_full_name(const nlohmann::ordered_json& owner) {
    return trim(field_text(owner, "first_name") + " " + field_text(owner, "last_name"));
}

// One row of two cells: nothing on the left, and on the right the date, the role, a 7 mm gap and
// the owner's name, from top to bottom.
std::unique_ptr<Table> _signature_block(const nlohmann::ordered_json& owner,
                                        std::chrono::year_month_day document_date, const std::string& role,
                                        const DocumentStyles& styles) {
    TableCell empty;
    empty.first_column = empty.last_column = 0;
    TableCell signature;
    signature.first_column = signature.last_column = 1;
    signature.content.push_back(
        std::make_unique<Paragraph>(format_document_date(document_date), styles.body));
    signature.content.push_back(std::make_unique<Paragraph>(role, styles.body));
    signature.content.push_back(std::make_unique<Spacer>(mm(7)));
    signature.content.push_back(std::make_unique<Paragraph>(
        field_text(owner, "first_name") + " " + field_text(owner, "last_name"), styles.body));
    // Cells own their content through unique_ptr and cannot be copied, so they are moved in one by
    // one instead of being listed in braces.
    TableRow row;
    row.cells.push_back(std::move(empty));
    row.cells.push_back(std::move(signature));
    std::vector<TableRow> rows;
    rows.push_back(std::move(row));
    return std::make_unique<Table>(std::vector<double>{SIGNATURE_LEFT_WIDTH, SIGNATURE_RIGHT_WIDTH},
                                   std::move(rows), TableStyle{});
}

}  // namespace pelora
