// Anchors a target whose code comes from its linked archives.
