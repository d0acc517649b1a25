#include "routines/common/Block.h"
#include "routines/tab/TabSettings.h"

// The page's tick beside the shared block (IDC_OTHER_CALC is another page's).
void BuildTab(CTemplateBuilder& b)
{
    b.Check(IDC_TAB_CALC, "Calculate");
    b.Combo(IDC_TAB_UNIT);
    b.Combo(IDC_BLOCK_UNIT);
    for (int i = 0; i < 4; ++i)
        b.Edit(IDC_BLOCK_PARAM1 + i);
    b.Edit(IDC_BLOCK_RUNS);
}
