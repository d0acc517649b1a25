#include "routines/common/Block.h"
#include "routines/tab/TabSettings.h"

// The page shows its tick beside the shared block: both are 1900.
void BuildTab(CTemplateBuilder& b)
{
    b.Check(IDC_TAB_CALC, "Calculate");
    b.Combo(IDC_BLOCK_UNIT);
}
