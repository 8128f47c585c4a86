// Placeholder until the options code lands; delete when adding sources.
