/*
 * Assembles the two formal documents as lists of flowables and hands them to write_pdf_document,
 * which returns the path it used. Both builders go the same way: register the fonts, build the
 * styles on those faces, settle the date, then push the elements in the order they appear on the
 * page. Nothing is measured or drawn while the list grows. The finished story is moved into the
 * writer, which owns the elements from then on.
 */
#include "documents/generated_documents.h"

#include "app/product_config.h"
#include "documents/document_builders.h"
#include "documents/document_error.h"
#include "documents/document_writer.h"
#include "app/local_time.h"
#include "documents/paragraph.h"

namespace pelora {

namespace {

std::unique_ptr<Flowable> paragraph(std::string_view text, const ParagraphStyle& style) {
    return std::make_unique<Paragraph>(text, style);
}
std::unique_ptr<Flowable> spacer(double millimetres) { return std::make_unique<Spacer>(mm(millimetres)); }

// The title given here goes into the document information and is separate from the printed
// heading: the authorization prints "ΕΞΟΥΣΙΟΔΟΤΗΣΗ" but records "Εξουσιοδότηση".
DocumentInfo document_info(const char* title, const nlohmann::ordered_json& owner) {
    return DocumentInfo{title, owner_full_name(owner), DOCUMENT_CREATOR};
}

// One person object, or an array of them; anything else counts as no person.
std::vector<nlohmann::ordered_json> person_list(const nlohmann::ordered_json& authorized_person) {
    if (authorized_person.is_object()) return {authorized_person};
    if (authorized_person.is_array()) return {authorized_person.begin(), authorized_person.end()};
    // Null or text ends up here as an empty list, which create_authorization_pdf then refuses by
    // its count.
    return {};
}

}  // namespace

std::filesystem::path create_declaration_pdf(const std::filesystem::path& output_path,
                                             const nlohmann::ordered_json& owner, std::string_view recipient,
                                             std::string_view statement,
                                             std::optional<std::chrono::year_month_day> document_date,
                                             FontRegistry& fonts) {
    // Has to run before _styles, which looks the faces up in this registry and keeps pointers to
    // them.
    fonts._register_fonts();
    const DocumentStyles styles = _styles(fonts);
    const auto date = document_date.value_or(current_local_date());

    Story story;
    story.push_back(_recipient_table(std::string(recipient), styles));
    story.push_back(spacer(6));
    story.push_back(paragraph("Υπεύθυνη Δήλωση", styles.title));
    story.push_back(paragraph("(άρθρο 8 Ν. 1599/1986)", styles.subtitle));
    // The spacer adds to the subtitle's own space instead of absorbing it: 8 points after the
    // subtitle plus 5 mm (14.17 points) make 22.17.
    story.push_back(spacer(5));
    story.push_back(_declaration_details_table(owner, styles));
    story.push_back(spacer(6));
    // The "(2)" in this sentence refers to the second footnote below, so the two must be
    // renumbered together.
    story.push_back(
        paragraph("Με ατομική μου ευθύνη και γνωρίζοντας τις κυρώσεις(2), που προβλέπονται από τις "
                  "διατάξεις της παρ. 6 του άρθρου 22 του Ν. 1599/1986, δηλώνω ότι:",
                  styles.body));
    story.push_back(paragraph(statement, styles.statement));
    story.push_back(spacer(5));
    story.push_back(_signature_block(owner, date, "Ο - Η Δηλ.", styles));
    // About 93.5 points. If that much is not left on the page, the spacer ends the page and is
    // dropped, and the footnotes start at the top of the next one.
    story.push_back(spacer(33));
    story.push_back(
        paragraph("(1) Αναγράφεται από τον ενδιαφερόμενο πολίτη η αρχή ή η υπηρεσία του δημόσιου "
                  "τομέα όπου απευθύνεται η αίτηση.",
                  styles.footnote));
    story.push_back(
        paragraph("(2) Όποιος εν γνώσει του δηλώνει ψευδή γεγονότα ή αρνείται ή αποκρύπτει τα "
                  "αληθινά με έγγραφη υπεύθυνη δήλωση του άρθρου 8 τιμωρείται σύμφωνα με τις "
                  "ισχύουσες διατάξεις.",
                  styles.footnote));
    return write_pdf_document(output_path, document_info("Υπεύθυνη Δήλωση", owner), std::move(story));
}

std::filesystem::path create_authorization_pdf(const std::filesystem::path& output_path,
                                               const nlohmann::ordered_json& owner,
                                               const nlohmann::ordered_json& authorized_person,
                                               std::string_view authorization_text,
                                               std::optional<std::chrono::year_month_day> document_date,
                                               FontRegistry& fonts) {
    fonts._register_fonts();
    const DocumentStyles styles = _styles(fonts);
    const auto date = document_date.value_or(current_local_date());
    const std::vector<nlohmann::ordered_json> persons = person_list(authorized_person);
    // Checked before the story is built, so a wrong count ends the call with no file written.
    if (persons.empty() || persons.size() > 3) throw GeneratedDocumentError(AUTHORIZED_PERSON_COUNT_MESSAGE);

    Story story;
    story.push_back(paragraph("ΕΞΟΥΣΙΟΔΟΤΗΣΗ", styles.title));
    story.push_back(spacer(5));
    story.push_back(paragraph("Ο/Η Εξουσιοδοτών/ούσα με τα κάτωθι στοιχεία:", styles.section));
    story.push_back(_authorization_owner_table(owner, styles));
    story.push_back(spacer(6));
    story.push_back(paragraph("Εξουσιοδοτώ", styles.subtitle));
    for (std::size_t i = 0; i < persons.size(); ++i) {
        // A single person gets an unnumbered sentence; two or three get headings numbered from 1,
        // in the order of the array.
        const std::string heading = persons.size() == 1
                                        ? std::string("Τον/την Εξουσιοδοτούμενο/η με τα κάτωθι στοιχεία:")
                                        : "Εξουσιοδοτούμενος/η " + std::to_string(i + 1);
        // Heading and table travel as one group, so a page break cannot leave the heading alone at
        // the foot of a page.
        Story group;
        group.push_back(paragraph(heading, styles.section));
        group.push_back(_authorized_person_table(persons[i], styles));
        story.push_back(std::make_unique<KeepTogether>(std::move(group)));
        // Kept outside the group, so these 4 mm do not count when the group's fit is tested and
        // can be dropped at a page end.
        story.push_back(spacer(4));
    }
    story.push_back(paragraph(authorization_text, styles.statement));
    story.push_back(spacer(7));
    story.push_back(_signature_block(owner, date, "Ο - Η Εξουσιοδοτ.", styles));
    return write_pdf_document(output_path, document_info("Εξουσιοδότηση", owner), std::move(story));
}

}  // namespace pelora
