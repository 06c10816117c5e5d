# player steps: filled in below
