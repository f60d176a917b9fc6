// The solvent a data set names, in the names of the reference table
// (analysis/references.*): "CDCl3", "DMSO-d6", "D2O", "CD3OD",
// "acetone-d6", "C6D6", "CD3CN", "CD2Cl2".
#pragma once

#include <string>
#include <string_view>

namespace orl::io {

// The solvent of a data set's field as read (Bruker SOLVENT "CDCl3", JEOL
// "CHLOROFORM-D", Varian "cdcl3", JCAMP-DX "DMSO-D6", "MeOD", "Acetone"):
// its name in the reference table when it is one of the vendors' spellings
// of a solvent the table knows (case, blanks, '-', '_' and '/' aside), else
// the text itself, trimmed; empty for a text of no printable ASCII or longer
// than 40 characters.
std::string SolventName(std::string_view asRead);

}  // namespace orl::io
