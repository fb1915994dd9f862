#pragma once

class QWidget;

namespace sorvela {

// A click outside a text field's list of completions closes the list and acts on what it
// lands on, as the same click does with no list open. Qt passes such a click on only when
// it could grab the pointer for the list, which the window system may refuse: after a
// path was typed into a panel, the first click on its main button would only close the
// list.
namespace CompleterClicks {

// Lets clicks through the lists of the completers in `window` (a panel), those it makes
// when it shows included. Call once, before it shows.
void passOnOutsideClicks(QWidget* window);

}  // namespace CompleterClicks
}  // namespace sorvela
