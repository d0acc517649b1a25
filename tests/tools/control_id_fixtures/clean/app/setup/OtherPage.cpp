#include "routines/tab/TabSettings.h"

// Another page, its own controls.
void BuildOther(CTemplateBuilder& b)
{
    b.Check(IDC_OTHER_CALC, "Calculate");
    b.Combo(IDC_OTHER_UNIT);
}
