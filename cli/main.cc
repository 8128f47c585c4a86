// nimbrel-cli; the console front end arrives with cli/.
int main() { return 0; }
