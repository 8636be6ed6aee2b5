#pragma once
// The live traffic chooses liveries through the livery matching.

namespace lks::session {

void installLiveryChooser();

}  // namespace lks::session
