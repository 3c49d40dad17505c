-- The overview's "changed after the last document" reads, for each project of the period, the day
-- of its last numbered document: from this index alone rather than from each file's row.
ALTER TABLE `orv_files` ADD KEY IF NOT EXISTS `ix_files_project_documents` (`project_no`, `update`, `num`);
