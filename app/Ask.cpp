/*
 * Ties the dialog's controls to their names in a table that the class record hands to the form
 * loader.
 */
#include "app/Ask.h"

TForm1* Form1 = nullptr;

const TPublishedField TForm1Fields[] = {
    TOLVANE_PUBLISHED_FIELD(TForm1, Label1), TOLVANE_PUBLISHED_FIELD(TForm1, Label2),
    TOLVANE_PUBLISHED_FIELD(TForm1, Edit1),  TOLVANE_PUBLISHED_FIELD(TForm1, Edit2),
    TOLVANE_PUBLISHED_FIELD(TForm1, BitBtn1),
};
// The 5 must match the entries in TForm1Fields; null and 0 mean no event handlers.
const TFormClass TForm1::ClassInfo = {"TForm1", TForm1Fields, 5, nullptr, 0};

TForm1::TForm1(TComponent* Owner) : TForm(Owner) {}
