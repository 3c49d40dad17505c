-- The project list shows each project's last numbered document: with the project, its date and
-- number in one index, that is one look-up per row on screen instead of a read of its files.
ALTER TABLE `orv_files` ADD KEY IF NOT EXISTS `ix_files_project_last` (`project_no`, `update`, `num`);
