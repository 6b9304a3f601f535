// The windows of the program are still to be written.
namespace rvgui_placeholder { int unused = 0; }
