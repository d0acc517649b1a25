// A page whose table of output selectors holds their key prefixes.
const CSelectorSpec kSelectors[] = {
    {"tabout_", "Tab output", 128, IDC_TAB_SAVE},
};
