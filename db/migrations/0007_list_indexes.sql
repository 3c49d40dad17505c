-- Indexes for the long lists' conditions and orders, so that the first screen of a list is read
-- from an index with LIMIT instead of sorting the whole table. An index on one column also gives
-- its rows in key order, which is how the lists break ties.
ALTER TABLE `orv_projects` ADD KEY IF NOT EXISTS `ix_projects_datestart` (`datestart`);
ALTER TABLE `orv_projects` ADD KEY IF NOT EXISTS `ix_projects_state` (`state`);
ALTER TABLE `orv_projects` ADD KEY IF NOT EXISTS `ix_projects_manager_list` (`owner_manager`);
-- A manager who sees only his own projects, newest first.
ALTER TABLE `orv_projects` ADD KEY IF NOT EXISTS `ix_projects_manager_date` (`owner_manager`, `dateupdate`);
-- One group's customers by name.
ALTER TABLE `orv_customers` ADD KEY IF NOT EXISTS `ix_customers_parent_name` (`parent`, `name`);
