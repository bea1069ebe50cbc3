#pragma once
// Qt ships no Greek translation: this gives the toolkit's own standard texts
// (dialog buttons, file dialog captions) in Greek for every dialog of the
// program, including dialogs built later with QDialogButtonBox.
namespace pelora {

// Installs the translator once for the running application; later calls do nothing.
void install_greek_standard_texts();

}  // namespace pelora
