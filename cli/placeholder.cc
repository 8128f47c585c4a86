// Placeholder until the console front end lands; delete when adding sources.
