-- Indexes for the sales overview, so that each chart's grouped statement reads the period's rows
-- from an index alone instead of each row of the table: the projects of a period with what the
-- charts add up, their lines with what a line's sum needs, and the documents by date.
ALTER TABLE `orv_projects` ADD KEY IF NOT EXISTS `ix_projects_overview`
  (`datestart`, `state`, `cost`, `cursUSD`, `cursEUR`, `owner_manager`, `owner_customer`, `dateupdate`);
ALTER TABLE `orv_projecthardware` ADD KEY IF NOT EXISTS `ix_projecthardware_sums`
  (`project_no`, `article`, `valuta`, `price`, `salediscount`, `count`);
ALTER TABLE `orv_files` ADD KEY IF NOT EXISTS `ix_files_update` (`update`, `num`, `project_no`);
