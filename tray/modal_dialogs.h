#pragma once

namespace pellux {

// Ends every open modal dialog as if cancelled, locked ones included, so that their nested
// loops return and a close asked for by a signal runs from the program's own loop.
void rejectModalDialogs();

}  // namespace pellux
