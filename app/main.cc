// The nimbrel program; the main window arrives with ui/.
int main() { return 0; }
