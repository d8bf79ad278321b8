// Process entry: replaced by the application delegate's entry.
int main() { return 0; }
